#include "model/state.hpp"
