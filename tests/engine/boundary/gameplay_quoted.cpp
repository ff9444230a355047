#include "engine_quoted.hpp"
