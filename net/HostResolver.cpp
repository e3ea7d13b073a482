#include "net/HostResolver.h"

#include <QHostAddress>
#include <QHostInfo>

#include <arpa/inet.h>

namespace {

class SystemResolver final : public HostResolver {
public:
    int lookUp(const QString& name, QObject* receiver, Answer answer) override {
        return QHostInfo::lookupHost(
            name, receiver, [answer = std::move(answer)](const QHostInfo& info) {
                quint32 address = 0;
                if (info.error() == QHostInfo::NoError) {
                    for (const QHostAddress& candidate : info.addresses()) {
                        if (candidate.protocol() == QAbstractSocket::IPv4Protocol) {
                            address = htonl(candidate.toIPv4Address());
                            break;
                        }
                    }
                }
                answer(address);
            });
    }

    void abort(int id) override { QHostInfo::abortHostLookup(id); }
};

SystemResolver g_systemResolver;
HostResolver* g_resolver = &g_systemResolver;

} // namespace

HostResolver& hostResolver() {
    return *g_resolver;
}

void setHostResolver(HostResolver* resolver) {
    g_resolver = resolver ? resolver : &g_systemResolver;
}
