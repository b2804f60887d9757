#pragma once

namespace norvy {

// Registers every .ttf shipped with the interface and makes the interface font fall back
// to the system font, then Roboto, then any sans-serif.
void applyInterfaceFonts();

} // namespace norvy
