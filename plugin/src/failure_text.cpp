// The text of a failed run's message, built in a fixed buffer.
#include "failure_message.hpp"

namespace pairsift::plugin {
namespace {

// Appends to a fixed buffer, cutting what does not fit; always NUL-ended.
class FixedText {
public:
    FixedText(wchar_t* text, std::size_t capacity) noexcept : text_(text), capacity_(capacity) {
        if (capacity_ > 0) {
            text_[0] = L'\0';
        }
    }
    // The test size_ + 1 < capacity_ keeps one place for the NUL: a capacity of 256 takes at most
    // 255 characters. Once full, later pieces add nothing, and a capacity of 0 never writes.
    FixedText& operator<<(const wchar_t* piece) noexcept {
        for (; *piece != L'\0' && size_ + 1 < capacity_; ++piece) {
            text_[size_++] = *piece;
        }
        end();
        return *this;
    }
    FixedText& operator<<(std::uint64_t number) noexcept {
        // The largest 64-bit number has 20 digits, so 24 places hold any value.
        wchar_t digits[24];
        std::size_t count = 0;
        // Digits come out lowest first, so 120 is stored as 0, 2, 1 and copied backwards below.
        // The do-while gives a zero its one digit.
        do {
            digits[count++] = static_cast<wchar_t>(L'0' + number % 10);
            number /= 10;
        } while (number > 0);
        while (count > 0 && size_ + 1 < capacity_) {
            text_[size_++] = digits[--count];
        }
        end();
        return *this;
    }

private:
    void end() noexcept {
        if (capacity_ > 0) {
            text_[size_] = L'\0';
        }
    }

    wchar_t* text_;
    std::size_t capacity_;
    std::size_t size_ = 0;
};

}  // namespace

void failureText(const RunOutcome& outcome, wchar_t* text, std::size_t capacity) noexcept {
    FixedText message(text, capacity);
    // ViewWriter::makeRoom throws DocumentReadOnly before the first append, so this text can state
    // outright that the document is unchanged, without looking at outcome.appended.
    if (outcome.failure == RunFailure::readOnly) {
        message << L"Pairsift could not add the report: the document is read-only. The document is unchanged.";
        return;
    }
    message << L"Pairsift could not finish: ";
    if (outcome.failure == RunFailure::tooLong) {
        message << L"a list is too long to count (" << outcome.lines << L" lines).";
    } else {
        message << L"not enough memory for a document of " << outcome.lines << L" lines.";
    }
    message << (outcome.appended ? L" The report at the end of the document is incomplete."
                                 : L" The document is unchanged.");
}

}  // namespace pairsift::plugin
