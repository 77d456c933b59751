// The request records the server decodes: whatever decodes encodes to a form that decodes to
// the same record, and encoding that record again gives the same form.
#include "core/records/favorite_device.h"
#include "core/records/files_api/cancel_upload_request_dto.h"
#include "core/records/files_api/create_folder_request_dto.h"
#include "core/records/files_api/delete_entry_request_dto.h"
#include "core/records/files_api/prepare_upload_request_dto.h"
#include "core/records/files_api/rename_entry_request_dto.h"
#include "core/records/pair_dto.h"
#include "core/records/register_dto.h"

#include <cstdint>
#include <cstdlib>

using namespace wendaro;

namespace {

template <RecordType R> void roundTrip(const JsonValue& value)
{
    R record;
    try {
        record = fromMap<R>(value);
    } catch (const MappingError&) {
        // Input that does not fit the record is no finding, only the end of this record's check.
        return;
    }
    const JsonValue encoded = toMap(record);
    R decoded;
    try {
        decoded = fromMap<R>(encoded);
    } catch (const MappingError&) {
        // Here the same error is a finding, since the rejected value came from toMap itself.
        std::abort();
    }
    // Compares the records, their encoded values, and a trip through JSON text. The encoding is
    // not compared with the input, which may therefore differ from it without failing.
    if (!(decoded == record) || !(toMap(decoded) == encoded)
        || fromJsonText<R>(toJsonText(record)) != record) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::optional<JsonValue> value
        = JsonValue::parse(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    if (!value) {
        return 0;
    }
    // Each record type tries the same value. A rejection returns from its own roundTrip only, so
    // the types after it are still tried.
    roundTrip<CreateFolderRequestDto>(*value);
    roundTrip<RenameEntryRequestDto>(*value);
    roundTrip<DeleteEntryRequestDto>(*value);
    roundTrip<PrepareUploadRequestDto>(*value);
    roundTrip<CancelUploadRequestDto>(*value);
    roundTrip<RegisterDto>(*value);
    roundTrip<PairDto>(*value);
    roundTrip<FavoriteDevice>(*value);
    return 0;
}
