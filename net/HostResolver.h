#pragma once

#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>

// How a host name becomes addresses. The built-in resolver asks the system's (QHostInfo)
// and answers on the calling thread's event loop; a test may install one that answers when it
// wants to, as the desktop and message services can be replaced.
class HostResolver {
public:
    // The addresses of the name, IPv4 and IPv6, in the order the system gives them (RFC 6724's
    // preference); none when the name has none.
    using Answer = std::function<void(const QList<QHostAddress>& addresses)>;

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
