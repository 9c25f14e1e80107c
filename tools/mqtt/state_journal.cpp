/*
 * Keeps a file of checksummed records that grows at its end, and parses it back. start() has to
 * succeed before append(), because it opens the descriptor append() writes to. parseJournal()
 * walks the records from front to back and tells a broken last record, which it drops and notes in
 * droppedAt, from damage with more text behind it, which it returns as an error.
 */
#include "state_journal.h"

#include <fcntl.h>
#include <unistd.h>

#include <charconv>
#include <system_error>

#include "replay_line.h"
#include "state_file.h"
#include "whole_number.h"

namespace quillfen {

namespace {

const char* const kJournalHeader = "# quillfen-mqtt journal ";

}  // namespace

std::uint64_t journalChecksum(std::string_view text) {
    std::uint64_t hash = 0xcbf29ce484222325u;
    for (const char c : text) {
        // The cast keeps bytes of 0x80 and above from being sign-extended into the high bits of
        // the hash where char is signed. The product wraps modulo 2^64.
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3u;
    }
    return hash;
}

std::string parseJournal(std::string_view text, const std::string& fileName, JournalText& journal) {
    journal.records.clear();
    journal.droppedAt = 0;
    std::size_t end = text.find('\n');
    const std::string_view header = text.substr(0, end);
    const std::string_view prefix(kJournalHeader);
    if (end == std::string_view::npos || header.substr(0, prefix.size()) != prefix ||
        !readWhole(header.substr(prefix.size()), journal.generation)) {
        return fileName + ":1: not a journal of this bridge: the first line is " + inQuotes(header) +
               ", not '" + kJournalHeader + "N'";
    }
    text.remove_prefix(end + 1);
    unsigned long line = 2;
    while (!text.empty()) {
        const std::string where = fileName + ":" + std::to_string(line) + ": ";
        end = text.find('\n');
        // A record line the crash cut: nothing after it.
        if (end == std::string_view::npos) {
            journal.droppedAt = line;
            return std::string();
        }
        const std::string_view head = text.substr(0, end);
        // The search starts past the 6 characters of "batch,". A shorter line gives npos here and
        // fails the prefix test first, so substr(6) below is never reached with too little text.
        const std::size_t comma = head.find(',', 6);
        std::size_t length = 0;
        std::uint64_t checksum = 0;
        if (head.substr(0, 6) != "batch," || comma == std::string_view::npos ||
            !readWhole(head.substr(6, comma - 6), length) ||
            !readWhole(head.substr(comma + 1), checksum, 16)) {
            return where + "expected a line batch,LENGTH,CHECKSUM, found " + inQuotes(head);
        }
        const std::string_view rest = text.substr(end + 1);
        if (rest.size() < length) {
            journal.droppedAt = line;
            return std::string();
        }
        const std::string_view body = rest.substr(0, length);
        if (journalChecksum(body) != checksum) {
            // Only a record that ends exactly where the file ends can be an unfinished append;
            // with even one byte after it, the mismatch is an error.
            if (rest.size() == length) {
                journal.droppedAt = line;
                return std::string();
            }
            return where + "the batch's checksum is wrong, and more follows it: the journal is damaged";
        }
        if (!body.empty() && body.back() != '\n') {
            return where + "the batch does not end with a line end";
        }
        journal.records.push_back({line + 1, body});
        for (const char c : body) {
            line += c == '\n';
        }
        ++line;
        text = rest.substr(length);
    }
    return std::string();
}

// file_ is built from path_, not from the moved-from parameter; this relies on path_ being
// declared first.
StateJournal::StateJournal(std::string path) : path_(std::move(path)), file_(path_) {}

StateJournal::~StateJournal() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

bool StateJournal::read(std::string& text, bool& exists, std::string& error) {
    return file_.read(text, exists, error);
}

bool StateJournal::start(unsigned long generation, std::string& error) {
    // The old descriptor would go on pointing at the replaced file after the rename, so it is
    // given up first. If a later step fails, fd_ stays -1.
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!file_.write(kJournalHeader + std::to_string(generation) + "\n", error)) {
        return false;
    }
    fd_ = ::open(path_.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd_ < 0) {
        error = systemReason("cannot open " + path_);
        return false;
    }
    appended_ = 0;
    return true;
}

bool StateJournal::append(std::string_view lines, std::string& error) {
    // One write: a record is whole in the file or cut at its end.
    record_.assign("batch,");
    record_ += std::to_string(lines.size());
    record_ += ',';
    // A 64-bit value takes at most 16 hex digits, so to_chars cannot run out of room; it writes no
    // terminator, hence the append up to ptr.
    char hex[16];
    const auto [ptr, ec] = std::to_chars(hex, hex + sizeof hex, journalChecksum(lines), 16);
    static_cast<void>(ec);
    record_.append(hex, ptr);
    record_ += '\n';
    record_ += lines;
    if (!writeAll(fd_, record_)) {
        error = systemReason("cannot write " + path_);
        return false;
    }
    if (::fdatasync(fd_) != 0) {
        error = systemReason("cannot sync " + path_);
        return false;
    }
    // The count includes the head line, and grows only once the record is synced.
    appended_ += record_.size();
    return true;
}

}  // namespace quillfen
