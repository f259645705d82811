// The result line's separator, between the digest and the name: U+3000 in the
// narrow character set, A1 A1 in GBK and E3 80 80 in UTF-8.
#pragma once

inline constexpr char kIdeographicSpace[] = "\u3000";
