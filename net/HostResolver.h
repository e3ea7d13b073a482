#pragma once

#include <QObject>
#include <QString>

#include <functional>

// How a host name becomes an IPv4 address. The built-in resolver asks the system's (QHostInfo)
// and answers on the calling thread's event loop; a test may install one that answers when it
// wants to, as the desktop and message services can be replaced.
class HostResolver {
public:
    // The first IPv4 address of the name, in network byte order; 0 when it has none.
    using Answer = std::function<void(quint32 address)>;

    virtual ~HostResolver() = default;
    // Starts a lookup whose answer goes to `answer` in the context of receiver, never during
    // this call; returns its number.
    virtual int lookUp(const QString& name, QObject* receiver, Answer answer) = 0;
    // Ends a running lookup: its answer is never given.
    virtual void abort(int id) = 0;
};

// The resolver in use; never null.
HostResolver& hostResolver();
// Installs a resolver (a test's); nullptr restores the built-in one. The caller keeps ownership.
void setHostResolver(HostResolver* resolver);
