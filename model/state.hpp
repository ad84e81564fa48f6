// Capacities and the model state of korvel: plain structs grouped as the
// model groups its data. Arrays are indexed from 1 (slot 0 unused).
#pragma once

namespace kvl {

// Capacities named in the model's messages.
inline constexpr int IPND = 1500;  // nodes
inline constexpr int IPNL = 800;   // links

}  // namespace kvl
