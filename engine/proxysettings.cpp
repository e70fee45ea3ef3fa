#include "proxysettings.h"

#include <QByteArray>
#include <array>

namespace korva
{

void TProxySettings::SetProxy(const QString& Agent, const QString& Proxy) const
{
    const QByteArray agent = Agent.toUtf8();
    QByteArray server = Proxy.toUtf8();
    QByteArray bypass("<Download>");

    std::array<INTERNET_PER_CONN_OPTIONA, 3> options{};
    options[0].dwOption = INTERNET_PER_CONN_FLAGS;
    options[0].Value.dwValue = PROXY_TYPE_DIRECT | PROXY_TYPE_PROXY;
    options[1].dwOption = INTERNET_PER_CONN_PROXY_SERVER;
    options[1].Value.pszValue = server.data();
    options[2].dwOption = INTERNET_PER_CONN_PROXY_BYPASS;
    options[2].Value.pszValue = bypass.data();

    INTERNET_PER_CONN_OPTION_LISTA list{};
    list.dwSize = sizeof list;
    list.pszConnection = nullptr; // the LAN settings
    list.dwOptionCount = static_cast<DWORD>(options.size());
    list.pOptions = options.data();

    // No answer is looked at: a handle that cannot be had or options that are
    // refused leave the services as they were, and the component goes on.
    const HINTERNET handle =
        internet_.open(agent.constData(), INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
    internet_.setOption(handle, INTERNET_OPTION_PER_CONNECTION_OPTION, &list, sizeof list);
    internet_.setOption(handle, INTERNET_OPTION_REFRESH, nullptr, 0);
    internet_.closeHandle(handle);
}

void TProxySettings::setInternetServices(InternetServices services)
{
    internet_ = std::move(services);
}

} // namespace korva
