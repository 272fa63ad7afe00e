#pragma once
// The table's cells and rows as they come: the scanner reads a file through a buffer (or, with no
// file, only the text it starts with) and hands out one cell or row end at a time; blank and
// comment lines never reach its caller. Only the reader (text_table.cpp) includes it and drives
// it cell by cell: it is that file's own, of internal linkage, so that the compiler may fit its
// steps to their one caller as when they were written there (pack is 5% slower otherwise).

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

namespace nq::data {
namespace {

constexpr std::size_t kBufferBytes = std::size_t{1} << 20;
constexpr std::size_t kLongestCell = std::size_t{64} << 10;
constexpr std::uint64_t kNoEnd = UINT64_MAX;

enum class Token { cell, rowEnd, end, failed };

constexpr std::size_t kLongestMarker = 8;  // #N/A N/A

// Whether `text`, from a '#' that starts a row, is a whole missing-value cell such as #N/A rather
// than a comment; `text` ends where the row or the input does, or runs on past the marker.
bool startsMarkerCell(std::string_view text, char separator) {
    for (std::string_view marker : {"#N/A N/A", "#N/A", "#NA"}) {
        if (!text.starts_with(marker)) continue;
        if (text.size() == marker.size()) return true;
        const char next = text[marker.size()];
        if (next == separator || next == '\n' || next == '\r' || (separator == ' ' && next == '\t')) return true;
    }
    return false;
}

// Splits a table into cells and rows. Reads `file` through a buffer (or, with no file, only the
// text it starts with); blank and comment lines never reach the caller.
struct CellScanner {
    std::FILE* file = nullptr;
    std::string buffer;
    std::size_t at = 0;
    bool ended = false;
    char separator = ',';  // ' ' for runs of blanks
    std::uint64_t line = 1;
    bool inRow = false;
    bool rowEndPending = false;
    std::uint64_t rowLine = 0;   // the line of the row being read
    bool cellEndsLine = false;   // the last cell was the row's last one
    bool cellQuoted = false;
    int error = 0;               // errno of a failed read
    bool cellTooLong = false;
    bool quoteOpen = false;      // the input ended, or the cell grew too long, inside quotes
    std::uint64_t quoteLine = 0;  // the line the last quoted cell opened on
    std::uint64_t dropped = 0;   // bytes of the input before the buffer
    std::uint64_t zeroAt = kNoEnd;  // the offset of the first zero byte read, which no text holds

    // Makes at least `n` bytes available after `at` unless the input ends first; false when fewer are.
    bool have(std::size_t n) {
        while (buffer.size() - at < n && !ended) {
            if (!file) {
                ended = true;
                break;
            }
            buffer.erase(0, at);
            dropped += at;
            at = 0;
            const std::size_t old = buffer.size();
            buffer.resize(std::max(kBufferBytes, old + n));
            errno = 0;
            const std::size_t got = std::fread(buffer.data() + old, 1, buffer.size() - old, file);
            buffer.resize(old + got);
            if (const void* zero = std::memchr(buffer.data() + old, 0, got); zero && zeroAt == kNoEnd) {
                zeroAt = dropped + static_cast<std::uint64_t>(static_cast<const char*>(zero) - buffer.data());
            }
            if (got == 0) {
                if (std::ferror(file)) error = errno != 0 ? errno : EIO;
                ended = true;
            }
        }
        return buffer.size() - at >= n;
    }
    int peek() { return have(1) ? static_cast<unsigned char>(buffer[at]) : EOF; }
    bool blank(int c) const { return (c == ' ' || c == '\t') && c != separator; }
    static bool lineEnd(int c) { return c == '\n' || c == '\r'; }

    void skipLineEnd() {
        if (peek() == '\r') {
            ++at;
            if (peek() == '\n') ++at;
        } else if (peek() == '\n') {
            ++at;
        }
        ++line;
    }
    void skipRestOfLine() {
        while (peek() != EOF && !lineEnd(peek())) ++at;
        skipLineEnd();
    }
    // A '#' that starts a missing-value marker such as #N/A is a cell, not a comment.
    bool commentAhead() {
        have(kLongestMarker + 1);
        return !startsMarkerCell(std::string_view(buffer).substr(at), separator);
    }

    Token next(std::string& cell) {
        cell.clear();
        cellEndsLine = false;
        cellQuoted = false;
        if (zeroAt != kNoEnd) return Token::failed;
        if (rowEndPending) {
            rowEndPending = false;
            inRow = false;
            return Token::rowEnd;
        }
        if (!inRow) {
            for (;;) {
                while (blank(peek()) || (separator == ' ' && (peek() == ' ' || peek() == '\t'))) {
                    cell += static_cast<char>(buffer[at++]);
                }
                const int c = peek();
                if (c == EOF) return error != 0 ? Token::failed : Token::end;
                if (lineEnd(c)) {
                    skipLineEnd();
                } else if (c == '#' && commentAhead()) {
                    skipRestOfLine();
                } else {
                    break;
                }
                cell.clear();
            }
            inRow = true;
            rowLine = line;
            if (separator == ' ') cell.clear();
        }
        if (separator == ' ') {
            while (peek() == ' ' || peek() == '\t') ++at;
            if (peek() == EOF || lineEnd(peek())) {
                if (peek() != EOF) skipLineEnd();
                inRow = false;
                return error != 0 ? Token::failed : Token::rowEnd;
            }
            while (peek() != EOF && !lineEnd(peek()) && peek() != ' ' && peek() != '\t') {
                if (cell.size() == kLongestCell) return tooLong();
                cell += static_cast<char>(buffer[at++]);
            }
            return Token::cell;
        }
        bool quoted = false;
        bool blanksOnly = cell.find_first_not_of(" \t") == std::string::npos;
        for (;;) {
            if (!quoted) {
                // The run of plain characters already in the buffer, in one step.
                std::size_t end = at;
                while (end < buffer.size() && buffer[end] != separator && buffer[end] != '\n' && buffer[end] != '\r' &&
                       buffer[end] != '"') {
                    ++end;
                }
                if (end > at) {
                    for (std::size_t i = at; i < end && blanksOnly; ++i) blanksOnly = buffer[i] == ' ' || buffer[i] == '\t';
                    cell.append(buffer, at, end - at);
                    at = end;
                    if (cell.size() > kLongestCell) return tooLong();
                    continue;
                }
            }
            const int c = peek();
            if (c == EOF && quoted && error == 0) {
                quoteOpen = true;
                return Token::failed;
            }
            if (c == EOF || (lineEnd(c) && !quoted)) {
                if (c != EOF) skipLineEnd();
                if (error != 0) return Token::failed;
                cellEndsLine = true;
                rowEndPending = true;
                return Token::cell;
            }
            ++at;
            if (quoted) {
                if (c == '"' && peek() == '"') {
                    ++at;
                    cell += '"';
                } else if (c == '"') {
                    quoted = false;
                } else if (lineEnd(c)) {
                    // A quoted cell holds its line breaks, as pandas writes a name with one.
                    cell += static_cast<char>(c);
                    if (c == '\r' && peek() == '\n') cell += static_cast<char>(buffer[at++]);
                    ++line;
                } else {
                    cell += static_cast<char>(c);
                }
            } else if (c == separator) {
                return Token::cell;
            } else if (c == '"' && blanksOnly) {
                quoted = true;
                cellQuoted = true;
                quoteLine = line;
                cell.clear();
            } else {
                cell += static_cast<char>(c);
                blanksOnly = blanksOnly && (c == ' ' || c == '\t');
            }
            if (cell.size() > kLongestCell) {
                quoteOpen = quoted;
                return tooLong();
            }
        }
    }

    Token tooLong() {
        cellTooLong = true;
        return Token::failed;
    }
};

}  // namespace
}  // namespace nq::data
