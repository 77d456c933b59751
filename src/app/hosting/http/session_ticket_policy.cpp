#include "hosting/http/session_ticket_policy.h"

#include "core/logging/logger.h"

#include <memory>
#include <mutex>
#include <openssl/bio.h>
#include <openssl/conf.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <QString>

namespace wendaro {

namespace {

const Logger& serverLogger()
{
    static const Logger logger(QStringLiteral("Server"));
    return logger;
}

using ConfPointer = std::unique_ptr<CONF, decltype(&NCONF_free)>;

constexpr char kDefaultsWithoutTickets[] = "wendaro_init = wendaro_modules\n"
                                           "[wendaro_modules]\n"
                                           "ssl_conf = wendaro_ssl\n"
                                           "[wendaro_ssl]\n"
                                           "system_default = wendaro_tls\n"
                                           "[wendaro_tls]\n"
                                           "NumTickets = 0\n";

// Whether the process's OpenSSL configuration file names TLS settings of its own; ours
// would replace them.
bool systemSetsTlsDefaults()
{
    const std::unique_ptr<char, void (*)(char*)> path(
        CONF_get1_default_config_file(), [](char* text) { OPENSSL_free(text); });
    const ConfPointer conf(NCONF_new(nullptr), NCONF_free);
    long errorLine = 0;
    bool found = false;
    if (path && conf && NCONF_load(conf.get(), path.get(), &errorLine) > 0) {
        const char* init = NCONF_get_string(conf.get(), nullptr, "openssl_conf");
        found = init && NCONF_get_string(conf.get(), init, "ssl_conf");
    }
    // A missing file or name leaves its error behind, which a later TLS call would misread.
    ERR_clear_error();
    return found;
}

void install()
{
    // The system's file first: loaded later, it would come on top of these defaults.
    OPENSSL_init_ssl(OPENSSL_INIT_LOAD_CONFIG, nullptr);
    if (systemSetsTlsDefaults()) {
        serverLogger().info(QStringLiteral("TLS session tickets follow the system's OpenSSL configuration"));
        return;
    }
    const ConfPointer conf(NCONF_new(nullptr), NCONF_free);
    const std::unique_ptr<BIO, decltype(&BIO_free)> text(
        BIO_new_mem_buf(kDefaultsWithoutTickets, -1), BIO_free);
    long errorLine = 0;
    const bool loaded = conf && text && NCONF_load_bio(conf.get(), text.get(), &errorLine) > 0
        && CONF_modules_load(conf.get(), "wendaro_init", 0) > 0;
    ERR_clear_error();
    if (!loaded) {
        serverLogger().warning(QStringLiteral("Could not stop TLS session tickets; they are issued unused"));
    }
}

} // namespace

void issueNoSessionTickets()
{
    static std::once_flag once;
    std::call_once(once, install);
}

} // namespace wendaro
