#pragma once

namespace quendarix {

// Loads libcrypto now, if it is not loaded yet (CryptoLoader.cpp loads it on the first call of
// any of its functions). libcurl brings it too, through libssl: loaded before libcurl, in a scope
// of its own, its relocations look through a few objects rather than libcurl's two dozen.
void LoadLibcrypto();

} // namespace quendarix
