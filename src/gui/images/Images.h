#pragma once

namespace robo {

// Registers the compiled-in pictures (":/Logos/rcc/...", ":/icons/rcc/...").
// Safe to call more than once; call it before the first window is built.
void register_images();

} // namespace robo
