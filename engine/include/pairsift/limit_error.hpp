// The one error for lists too large for the engine's counts and indices.
#pragma once

#include <stdexcept>

namespace pairsift {

// Thrown when lists pass a limit of the engine: an entry more than
// 2,147,483,647 times in one list, more distinct entries than the tally's
// table can index (about 3.2 billion), more lines than a sort can number
// (4,294,967,295), or a list of 1 TiB or more. Running out of memory is
// std::bad_alloc, as everywhere.
class LimitError : public std::length_error {
public:
    LimitError() : std::length_error("the lists are too large for pairsift to count") {}
};

}  // namespace pairsift
