// The state file's journal, FILE.journal: what each batch of readings added,
// appended and synced before the batch is acknowledged, so that a batch
// costs one short write and one sync instead of a rewrite of the whole
// state file. It starts with the generation of the state file it follows
// ("# quillfen-mqtt journal N"), then holds one record a batch: a line
// "batch,LENGTH,CHECKSUM" and LENGTH bytes of lines. A crash in the middle
// of an append leaves a record cut short or with a wrong checksum at the
// end: it was never synced, so its readings were never acknowledged, and
// it is dropped.
#ifndef QUILLFEN_STATE_JOURNAL_H
#define QUILLFEN_STATE_JOURNAL_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "state_file.h"

namespace quillfen {

// 64-bit FNV-1a of the text: enough to tell a record the disk holds whole
// from one a crash cut or left as garbage.
std::uint64_t journalChecksum(std::string_view text);

// A journal read back: the records' text, each with the number of its
// first line in the file.
struct JournalText {
    unsigned long generation = 0;
    struct Record {
        unsigned long firstLine = 0;
        std::string_view text;
    };
    std::vector<Record> records;
    // The line of a record dropped at the end, or 0.
    unsigned long droppedAt = 0;
};

// Reads text (the whole file) into journal; the error as FILE:LINE: reason
// for a file that is not a journal or is damaged before its end.
std::string parseJournal(std::string_view text, const std::string& fileName, JournalText& journal);

class StateJournal {
  public:
    explicit StateJournal(std::string path);
    ~StateJournal();
    StateJournal(const StateJournal&) = delete;
    StateJournal& operator=(const StateJournal&) = delete;

    // The whole file, as read(): exists false where there is none.
    bool read(std::string& text, bool& exists, std::string& error);
    // Replaces the journal by an empty one of the generation given, the way
    // the state file is replaced (FILE.journal.tmp, sync, rename, sync of
    // the folder), and keeps it open for append().
    bool start(unsigned long generation, std::string& error);
    // Appends one record and syncs it.
    bool append(std::string_view lines, std::string& error);
    // Bytes appended since start().
    std::size_t appended() const { return appended_; }
    const std::string& path() const { return path_; }

  private:
    std::string path_;
    // What replaces the journal at start() and reads it.
    StateFile file_;
    int fd_ = -1;
    std::size_t appended_ = 0;
    std::string record_;
};

}  // namespace quillfen

#endif
