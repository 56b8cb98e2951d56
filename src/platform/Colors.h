#pragma once
// Colours as the settings store them: 0x00BBGGRR, or a system colour 0xFF0000nn naming entry nn of
// the desktop's colour scheme (button face, window text, ...).

#include <cstdint>

namespace vantoric {

// Resolves a colour to plain RGB (0x00BBGGRR). A system colour (high byte 0xFF) takes its value from
// the application palette; an index without a palette counterpart gives black. Any other colour is
// returned with its high byte cleared.
uint32_t ColorToRGB(uint32_t color);

}  // namespace vantoric
