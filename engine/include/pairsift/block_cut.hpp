// The one rule that cuts a document into List 1, List 2 and the rest: a
// line is blank once its trailing white space is cut; List 1 is the first
// run of non-blank lines, List 2 the next, and the blank line after List 2
// ends all reading.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace pairsift {

// Length of the text once trailing NUL, tab, LF, CR and space are cut.
[[nodiscard]] constexpr std::size_t trimmedLength(std::string_view text) noexcept {
    std::size_t length = text.size();
    while (length > 0) {
        const char last = text[length - 1];
        if (last != '\0' && last != '\t' && last != '\n' && last != '\r' && last != ' ') {
            break;
        }
        --length;
    }
    return length;
}

// Which list a line belongs to.
enum class ListOf : std::uint8_t { none, list1, list2 };

// Where a reader stands in the document, moved on one line at a time. The
// serial block reader steps it over each line it fetches; the threaded scan
// over each run of non-blank lines and each blank line between runs, since
// a run of several lines moves it as one line does.
class BlockCut {
public:
    enum class Place : std::uint8_t { beforeList1, inList1, betweenLists, inList2, pastEnd };

    constexpr BlockCut() noexcept = default;
    // A reader that starts a piece of the document standing at `place`.
    constexpr explicit BlockCut(Place place) noexcept : place_(place) {}

    // Moves past one line and says which list it belongs to.
    constexpr ListOf step(bool blank) noexcept {
        switch (place_) {
            case Place::beforeList1:
            case Place::betweenLists:
                if (blank) {
                    return ListOf::none;
                }
                place_ = place_ == Place::beforeList1 ? Place::inList1 : Place::inList2;
                return place_ == Place::inList1 ? ListOf::list1 : ListOf::list2;
            case Place::inList1:
            case Place::inList2:
                if (blank) {
                    place_ = place_ == Place::inList1 ? Place::betweenLists : Place::pastEnd;
                    return ListOf::none;
                }
                return place_ == Place::inList1 ? ListOf::list1 : ListOf::list2;
            case Place::pastEnd:
                break;
        }
        return ListOf::none;
    }

    [[nodiscard]] constexpr Place place() const noexcept { return place_; }

private:
    Place place_ = Place::beforeList1;
};

// The two-file form: each file is one list, every non-blank line of it.
[[nodiscard]] constexpr ListOf fileListOf(ListOf file, bool blank) noexcept {
    return blank ? ListOf::none : file;
}

// How a stretch of a document's lines moves the cut, learnt before the place
// at its start is known, so that workers may read stretches at once: the
// non-blank lines before each of its first three blank runs. A run of
// lines moves the cut as one line does, and past three blank runs List 2
// has ended wherever the stretch began.
class CutMoves {
public:
    static constexpr std::size_t mostCuts = 3;

    // One more line. True when it begins a blank run that counts, which
    // becomes the next cut.
    constexpr bool add(bool blank) noexcept {
        if (!blank) {
            ++lines_;
            return false;
        }
        if (cuts_ == mostCuts || (cuts_ > 0 && linesBefore_[cuts_ - 1] == lines_)) {
            return false;
        }
        linesBefore_[cuts_++] = lines_;
        return true;
    }

    // Whether more lines can move the cut no further.
    [[nodiscard]] constexpr bool settled() const noexcept { return cuts_ == mostCuts; }

    // Steps `cut` over the stretch, calling onRun(run, list) for each of its
    // cuts + 1 runs of non-blank lines (run i ends at cut i, the last at
    // the stretch's end), `list` being none for an empty run.
    template <typename OnRun>
    constexpr void walk(BlockCut& cut, const OnRun& onRun) const {
        std::uint64_t before = 0;
        for (std::size_t run = 0; run <= cuts_; ++run) {
            const std::uint64_t after = run < cuts_ ? linesBefore_[run] : lines_;
            onRun(run, after > before ? cut.step(false) : ListOf::none);
            if (run < cuts_) {
                static_cast<void>(cut.step(true));
            }
            before = after;
        }
    }

    // Where the cut stands after the stretch, had it stood at `start`.
    [[nodiscard]] constexpr BlockCut::Place from(BlockCut::Place start) const noexcept {
        BlockCut cut(start);
        walk(cut, [](std::size_t, ListOf) {});
        return cut.place();
    }

private:
    std::array<std::uint64_t, mostCuts> linesBefore_{};
    std::uint64_t lines_ = 0;
    std::size_t cuts_ = 0;
};

}  // namespace pairsift
