// The state file: read whole at the start, and rewritten whole after each
// batch of readings so that a crash at any moment leaves either the old
// text or the new one, never a mix: the text goes to FILE.tmp, which is
// synced to the disk and renamed over FILE, and the folder is synced too.
#ifndef QUILLFEN_STATE_FILE_H
#define QUILLFEN_STATE_FILE_H

#include <string>
#include <string_view>

namespace quillfen {

// what, then errno's reason: "cannot write FILE: No space left on device".
std::string systemReason(const std::string& what);

// Writes the whole of text to fd, again after a write a signal cut short;
// false with errno set where a write fails.
bool writeAll(int fd, std::string_view text);

class StateFile {
  public:
    explicit StateFile(std::string path);
    ~StateFile();
    StateFile(const StateFile&) = delete;
    StateFile& operator=(const StateFile&) = delete;

    // The file's text; false with the reason in error where it exists and
    // cannot be read. A file that does not exist yet reads as empty, with
    // exists false.
    bool read(std::string& text, bool& exists, std::string& error);

    // Replaces the file's text; false with the reason in error.
    bool write(std::string_view text, std::string& error);

    const std::string& path() const { return path_; }

  private:
    std::string path_;
    std::string temporary_;
    std::string folder_;
    int folderFd_ = -1;
};

}  // namespace quillfen

#endif
