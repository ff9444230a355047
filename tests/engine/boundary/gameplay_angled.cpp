#include "engine_angled.hpp"
