/*
 * Measures, compares and converts zero-terminated 16-bit text, to and from UTF-8. The hk helpers
 * do the work on plain pointers and strings, and the C functions at the end wrap them for outside
 * callers. Of those wrappers, only the comparison goes through hk::Entry; the UTF-8 one catches
 * exceptions itself. Malformed input does not stop a conversion: U+FFFD takes its place.
 */
#include "jtxt/Text.h"

#include <cstring>

#include "support/Support.h"

namespace hk {

std::size_t TextLength(const Jtxt_Char* text)
{
    if (text == nullptr) {
        return 0;
    }
    std::size_t n = 0;
    while (text[n] != 0) {
        ++n;
    }
    return n;
}

// Orders by unit value, not by language. Null sorts before every text, even an empty one, and two
// nulls are equal.
int TextCompare(const Jtxt_Char* a, const Jtxt_Char* b)
{
    if (a == b) {
        return 0;
    }
    if (a == nullptr) {
        return -1;
    }
    if (b == nullptr) {
        return 1;
    }
    for (std::size_t i = 0;; ++i) {
        if (a[i] != b[i]) {
            return a[i] < b[i] ? -1 : 1;
        }
        if (a[i] == 0) {
            return 0;
        }
    }
}

std::u16string Utf8ToText(std::string_view utf8)
{
    std::u16string out;
    // Enough for the whole result: each unit uses up at least one byte, and a four-byte sequence
    // gives two units.
    out.reserve(utf8.size());
    std::size_t i = 0;
    while (i < utf8.size()) {
        auto c = static_cast<unsigned char>(utf8[i]);
        char32_t cp = 0xFFFD;
        // The lead byte's top bits tell how many continuation bytes follow; 99 marks a byte that
        // cannot lead.
        std::size_t extra = c < 0x80 ? 0 : (c >> 5) == 0x6 ? 1 : (c >> 4) == 0xE ? 2 : (c >> 3) == 0x1E ? 3 : 99;
        if (extra == 0) {
            cp = c;
        } else if (extra <= 3 && i + extra < utf8.size()) {
            // Keeps the lead byte's payload: five, four or three bits for one, two or three
            // continuation bytes.
            cp = c & (0x3F >> extra);
            bool good = true;
            for (std::size_t k = 1; k <= extra; ++k) {
                auto cont = static_cast<unsigned char>(utf8[i + k]);
                if ((cont >> 6) != 0x2) {
                    good = false;
                    break;
                }
                cp = (cp << 6) | (cont & 0x3F);
            }
            if (!good) {
                cp = 0xFFFD;
                // Only the lead byte is consumed, so the byte that broke the sequence is read
                // afresh: C3 41 gives U+FFFD, then 'A'.
                extra = 0;
            }
        } else {
            extra = 0;
        }
        i += extra + 1;
        if (cp >= 0x10000) {
            // U+1F600 leaves 0xF600, which splits into D83D and DE00.
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
    }
    return out;
}

std::string TextToUtf8(const Jtxt_Char* text)
{
    std::string out;
    if (text == nullptr) {
        return out;
    }
    for (std::size_t i = 0; text[i] != 0; ++i) {
        char32_t cp = text[i];
        // Looking one unit ahead stays within the text, since the current unit is not zero and the
        // next is at worst the terminator.
        if (cp >= 0xD800 && cp <= 0xDBFF && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD;
        }
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

} // namespace hk

namespace {

constexpr const char* kStrcmp = "jtxt_Text_strcmp";

} // namespace

extern "C" {

JHK_API int32_t jtxt_Text_strcmp(const Jtxt_Char* a, const Jtxt_Char* b)
{
    const hk::Call call{JTST_jtxt_Text_strcmp, a, b, 0, 0, hk::Faults::kNone};
    return hk::Entry<int32_t>(kStrcmp, call, nullptr, 0, [&] { return hk::TextCompare(a, b); });
}

JHK_API size_t jtxt_Text_strlen(const Jtxt_Char* text)
{
    return hk::TextLength(text);
}

// Returns the full UTF-8 length without the terminator, whatever fits. A five-byte text with
// capacity 4 stores three bytes and a zero and returns 5, so a result of at least capacity means
// it was cut. A null out just measures.
JHK_API size_t jtxt_TextToUtf8(const Jtxt_Char* text, char* out, size_t capacity)
{
    std::string utf8;
    try {
        utf8 = hk::TextToUtf8(text);
    } catch (...) {
        // An allocation failure must not leave a C function as an exception; it reads as an empty
        // text.
        if (out != nullptr && capacity > 0) {
            out[0] = 0;
        }
        return 0;
    }
    if (out != nullptr && capacity > 0) {
        std::size_t n = utf8.size() < capacity - 1 ? utf8.size() : capacity - 1;
        std::memcpy(out, utf8.data(), n);
        out[n] = 0;
    }
    return utf8.size();
}

} // extern "C"
