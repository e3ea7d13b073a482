#include "net/HostResolver.h"

#include <QHostAddress>
#include <QHostInfo>

namespace {

class SystemResolver final : public HostResolver {
public:
    int lookUp(const QString& name, QObject* receiver, Answer answer) override {
        return QHostInfo::lookupHost(
            name, receiver, [answer = std::move(answer)](const QHostInfo& info) {
                answer(info.error() == QHostInfo::NoError ? info.addresses()
                                                          : QList<QHostAddress>());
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
