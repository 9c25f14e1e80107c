// Writes to a file descriptor, all of each piece. The first failed write
// is kept and every later one is skipped, so the caller can stop at once.
#ifndef QUILLFEN_OUTPUT_FILE_H
#define QUILLFEN_OUTPUT_FILE_H

#include <string_view>

namespace quillfen {

class OutputFile {
  public:
    explicit OutputFile(int fd) : fd_(fd) {}
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // False if this or an earlier write failed.
    bool write(std::string_view data);

    bool failed() const { return error_ != 0; }
    int writeError() const { return error_; }

  private:
    int fd_;
    int error_ = 0;
};

}  // namespace quillfen

#endif
