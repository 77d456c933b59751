#pragma once

#include "core/records/record.h"

#include <QStringList>
#include <utility>

namespace wendaro {

// TXT items in the order in which they are written; a receiver may get them in any order.
using DnsSdTxtItems = QList<std::pair<QString, QString>>;

// What to advertise.
struct DnsSdServiceSpec {
    QString name;
    QString type; // "_zelcor-wendarox._tcp"
    quint16 port = 0;
    DnsSdTxtItems txt;
};

// A service instance that a browse found or lost.
struct DnsSdService {
    WENDARO_RECORD(DnsSdService)

    QString name;
    QString type;
    QString domain;
    int interfaceIndex = 0;

    static auto fields()
    {
        return std::tuple { field("name", &DnsSdService::name), field("type", &DnsSdService::type),
            field("domain", &DnsSdService::domain), field("interfaceIndex", &DnsSdService::interfaceIndex) };
    }
};

// Where a service lives: its host's DNS name, its port and its TXT attributes.
struct DnsSdResolvedService {
    WENDARO_RECORD(DnsSdResolvedService)

    DnsSdService service;
    QString hostTarget; // such as "host1.local."
    int port = 0;
    QMap<QString, QString> txt;

    static auto fields()
    {
        return std::tuple { field("service", &DnsSdResolvedService::service),
            field("hostTarget", &DnsSdResolvedService::hostTarget),
            field("port", &DnsSdResolvedService::port), field("txt", &DnsSdResolvedService::txt) };
    }
};

} // namespace wendaro
