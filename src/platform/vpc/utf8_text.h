// UTF-8 texts as the code page 850 texts they mean: the virtual PC's DOS layer presents a text
// file whose bytes are valid UTF-8 this way, as a network drive that translates code pages
// would, so that the program (which reads code page 850) shows it as written.
#pragma once

#include <string>
#include <string_view>

// The code page 850 text of `raw` when it is valid UTF-8 and holds a character beyond ASCII (a
// byte-order mark counts); false, with `out` unspecified, for any other text, which is then
// shown as its bytes are. Each character code page 850 holds becomes its code; the common
// typographic characters take their plain forms (’ ‘ ′ as ', “ ” „ as ", – — as -, … as ...,
// € as EUR, the no-break spaces U+00A0 and U+202F as FFh); Œ becomes OE, and œ becomes 9Ch,
// which the viewer's font shows as œ, unless a character whose code that font redraws (£ ½ ╗ ╔
// Ó Ô þ Þ Ú Û ¯ ¶ ¨ ¹) is in the text too, when it becomes oe; any other character becomes ?.
// A byte-order mark at the start is dropped.
bool ConvertUtf8Text(std::string_view raw, std::string& out);
