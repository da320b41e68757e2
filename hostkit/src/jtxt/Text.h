// Internal to hostkit: wide text helpers for the other services.
#ifndef HOSTKIT_JTXT_TEXT_H
#define HOSTKIT_JTXT_TEXT_H

#include <string>
#include <string_view>

#include "hostkit/jtxt.h"

namespace hk {

std::size_t TextLength(const Jtxt_Char* text);
int TextCompare(const Jtxt_Char* a, const Jtxt_Char* b);
std::u16string Utf8ToText(std::string_view utf8);
std::string TextToUtf8(const Jtxt_Char* text);

} // namespace hk

#endif
