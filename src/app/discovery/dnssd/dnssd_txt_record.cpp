/*
 * Converts between TXT items and the bytes of a DNS TXT record, using the TXTRecord functions of
 * dns_sd.h. Encoding is strict and throws at the first item that does not fit, while decoding
 * skips what it cannot read.
 */
#include "discovery/dnssd/dnssd_txt_record.h"

#include "discovery/dnssd/dnssd_error.h"

#include <dns_sd.h>

namespace wendaro {

QByteArray encodeTxtRecord(const DnsSdTxtItems& items)
{
    TXTRecordRef record;
    // Without a buffer of the caller's, the library allocates the storage itself, so every way out
    // of this function has to deallocate the record.
    TXTRecordCreate(&record, 0, nullptr);
    for (const auto& [key, value] : items) {
        const QByteArray keyBytes = key.toUtf8();
        const QByteArray valueBytes = value.toUtf8();
        // The item is key, "=", value behind one length byte.
        const DNSServiceErrorType result = keyBytes.size() + 1 + valueBytes.size() > 255
            ? DNSServiceErrorType(kDNSServiceErr_Invalid)
            : TXTRecordSetValue(
                &record, keyBytes.constData(), uint8_t(valueBytes.size()), valueBytes.constData());
        if (result != kDNSServiceErr_NoError) {
            TXTRecordDeallocate(&record);
            throw DnsSdError(QStringLiteral("TXT item ") + key, result);
        }
    }
    // The bytes are copied here because the record's own storage goes away with the deallocation
    // below.
    const QByteArray bytes(
        static_cast<const char*>(TXTRecordGetBytesPtr(&record)), TXTRecordGetLength(&record));
    TXTRecordDeallocate(&record);
    return bytes;
}

QMap<QString, QString> decodeTxtRecord(const QByteArray& record)
{
    QMap<QString, QString> attributes;
    const auto length = uint16_t(qMin<qsizetype>(record.size(), 0xFFFF));
    const auto* bytes = record.constData();
    const uint16_t count = TXTRecordGetCount(length, bytes);
    for (uint16_t index = 0; index < count; ++index) {
        // Room for the longest possible key, 255 bytes, and its terminator.
        char key[256];
        uint8_t valueLength = 0;
        const void* value = nullptr;
        if (TXTRecordGetItemAtIndex(length, bytes, index, sizeof key, key, &valueLength, &value)
            != kDNSServiceErr_NoError) {
            continue;
        }
        const QString valueText
            = value ? QString::fromUtf8(static_cast<const char*>(value), valueLength) : QString();
        // A key that occurs twice keeps the value of its last occurrence.
        attributes.insert(QString::fromUtf8(key), valueText);
    }
    return attributes;
}

} // namespace wendaro
