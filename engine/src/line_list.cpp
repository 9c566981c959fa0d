// The block storage behind LineList.
#include "pairsift/line_list.hpp"

#include <algorithm>
#include <cstring>
#include <utility>

namespace pairsift {
namespace {

constexpr std::size_t firstBlockSize = std::size_t{16} << 10;
constexpr std::size_t largestBlockSize = std::size_t{8} << 20;

}  // namespace

LineList::LineList(std::initializer_list<std::string_view> lines) {
    for (const std::string_view line : lines) {
        push_back(line);
    }
}

LineList::LineList(LineList&& other) noexcept
    : lines_(std::move(other.lines_)),
      blocks_(std::move(other.blocks_)),
      free_(std::exchange(other.free_, nullptr)),
      freeSize_(std::exchange(other.freeSize_, 0)),
      byteSize_(std::exchange(other.byteSize_, 0)) {
    other.blocks_.clear();
}

LineList& LineList::operator=(LineList&& other) noexcept {
    if (this != &other) {
        release();
        lines_ = std::move(other.lines_);
        blocks_ = std::move(other.blocks_);
        free_ = std::exchange(other.free_, nullptr);
        freeSize_ = std::exchange(other.freeSize_, 0);
        byteSize_ = std::exchange(other.byteSize_, 0);
        other.blocks_.clear();
    }
    return *this;
}

LineList::~LineList() {
    release();
}

void LineList::release() noexcept {
    for (const Block& block : blocks_) {
        detail::deallocateLarge(block.bytes, block.size);
    }
    blocks_.clear();
    free_ = nullptr;
    freeSize_ = 0;
}

void LineList::reserve(std::size_t lineCount, std::size_t byteCount) {
    lines_.reserve(lineCount);
    if (byteCount > freeSize_) {
        static_cast<void>(room(byteCount));
    }
}

// Room for `bytes` more bytes: the rest of the current block, or a new block,
// each larger than the one before up to a limit.
char* LineList::room(std::size_t bytes) {
    if (bytes > freeSize_) {
        const std::size_t grown =
            blocks_.empty() ? firstBlockSize : std::min(blocks_.back().size * 2, largestBlockSize);
        const std::size_t blockSize = std::max(grown, bytes);
        blocks_.reserve(blocks_.size() + 1);
        char* block = static_cast<char*>(detail::allocateLarge(blockSize));
        blocks_.push_back(Block{block, blockSize});
        free_ = block;
        freeSize_ = blockSize;
    }
    return free_;
}

void LineList::push_back(std::string_view line) {
    char* target = room(line.size());
    if (!line.empty()) {
        std::memcpy(target, line.data(), line.size());
    }
    free_ += line.size();
    freeSize_ -= line.size();
    lines_.push_back(std::string_view(target, line.size()));
    byteSize_ += line.size();
}

bool operator==(const LineList& a, const LineList& b) noexcept {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

}  // namespace pairsift
