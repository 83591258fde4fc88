// SHA-256 of a byte string, in lower-case hex: the digest the golden streams
// are kept by, and the one the reader gives each panel, so that a changed
// stream says which of its panels changed.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace zephra::inspect {

std::string Sha256(std::span<const uint8_t> bytes);

} // namespace zephra::inspect
