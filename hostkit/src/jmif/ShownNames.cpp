// Names and texts as messages show them, in UTF-8.
#include <string>

#include "jmif/Design.h"
#include "jtxt/Text.h"

namespace hk::mif {

std::string Utf8(const std::u16string& text)
{
    return hk::TextToUtf8(text.c_str());
}

std::string Utf8(const Jtxt_Char* text)
{
    return text == nullptr ? std::string("(null)") : hk::TextToUtf8(text);
}

} // namespace hk::mif
