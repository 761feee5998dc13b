// The font record: three Windows font descriptions with their colours, as stored in "font.dat".
#include "settings/fontfile.h"

#include "core/atomicfile.h"
#include "core/bytes.h"

#include <algorithm>
#include <cstring>

namespace settings {
namespace {

// Gives access to the font record's fields directly in its bytes, so whatever a setter does not
// touch stays as read from the file. These offsets count from the start of one description, which
// lies at slot times kDescriptionSize; the slot must be one the record has. Reading and writing
// move the whole buffer without interpreting it.
constexpr int kHandle = 0;
constexpr int kHeight = 4;
constexpr int kPitch = 8;
constexpr int kStyle = 9;
constexpr int kCharset = 10;
constexpr int kNameLength = 11;
constexpr int kName = 12;

} // namespace

FontDescription FontRecord::description(int slot) const {
    const unsigned char* d = bytes.data() + slot * kDescriptionSize;
    FontDescription out;
    out.handle = readInt32(d + kHandle);
    out.height = readInt32(d + kHeight);
    out.pitch = d[kPitch];
    out.style = d[kStyle];
    out.charset = d[kCharset];
    // The length byte can say up to 255, so it is limited to the room the name has.
    const int n = std::min<int>(d[kNameLength], kMaxFontName);
    out.name.assign(reinterpret_cast<const char*>(d + kName), size_t(n));
    return out;
}

void FontRecord::setDescription(int slot, const FontDescription& description) {
    unsigned char* d = bytes.data() + slot * kDescriptionSize;
    writeInt32(d + kHandle, description.handle);
    writeInt32(d + kHeight, description.height);
    d[kPitch] = description.pitch;
    d[kStyle] = description.style;
    d[kCharset] = description.charset;
    const size_t n = std::min<size_t>(description.name.size(), kMaxFontName);
    d[kNameLength] = uchar(n);
    // Bytes after a shorter name remain: "Arial" over "Tahoma" leaves the final "a", and the
    // length 5 hides it.
    std::memcpy(d + kName, description.name.data(), n);
}

int32_t FontRecord::color(int slot) const {
    // Colours are 4 bytes apart, so slot 2 starts 8 bytes after kColorsOffset.
    return readInt32(bytes.data() + kColorsOffset + 4 * slot);
}

void FontRecord::setColor(int slot, int32_t color) {
    writeInt32(bytes.data() + kColorsOffset + 4 * slot, color);
}

Result<FontRecord> readFontFile(const QString& path) {
    FontRecord record;
    if (Result<void> read = readFileStart(path, record.bytes.data(), record.bytes.size()); !read)
        return failure(read.error());
    return record;
}

Result<void> writeFontFile(const QString& path, const FontRecord& record) {
    return replaceFile(path,
                       std::string_view(reinterpret_cast<const char*>(record.bytes.data()), record.bytes.size()));
}

} // namespace settings
