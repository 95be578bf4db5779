// Writing a file so that an existing file of that name is replaced only once the new one is complete: the
// writer fills a temporary file beside it, which then takes the name. A file that cannot be written raises
// EWriteError naming it, and the old file stays as it was.
#pragma once

#include <functional>
#include <stdexcept>
#include <string>

class EWriteError : public std::runtime_error {
  public:
    // The message names the file (Big5).
    explicit EWriteError(const std::string& fileName);
    const std::string& fileName() const { return name; }

  private:
    std::string name;
};

// Calls write with the name of a fresh temporary file in the target's folder; when it returns, the
// temporary file is renamed to path. When write throws, the temporary file is removed and the exception
// goes on; any other failure raises EWriteError for path. The file gets the mode, or that of a new file
// under the process's umask for a mode of -1.
void writeFileReplacing(const std::string& path, const std::function<void(const std::string& temporaryPath)>& write,
                        int mode = -1);

// Writes the bytes as the whole file, through writeFileReplacing.
void writeWholeFile(const std::string& path, const std::string& bytes, int mode = -1);
