// Every test program draws text with the fonts the project chooses: before anything reads
// fontconfig's configuration, the program points it at the test kit's (fonts.conf beside this
// file), for itself and every process it starts (the program under test, fc-list, rsvg-convert).
// A FONTCONFIG_FILE of the caller's is replaced: the goldens hold for one set of fonts.
#include <cstdlib>

namespace {

[[gnu::constructor]] void useTheTestFonts() { ::setenv("FONTCONFIG_FILE", PEMLARK_TEST_FONTS_CONF, 1); }

}  // namespace
