// A program that writes down how it was started: its own status as the system gives it (its blocked
// signals among it), in the file of its path with ".status" added. The file appears whole, once written.
#include <cstdio>
#include <fstream>
#include <string>

int main(int, char** argv)
{
    const std::string path = argv[0];
    {
        std::ifstream status("/proc/self/status");
        std::ofstream part(path + ".part");
        part << status.rdbuf();
        if (!part.flush())
            return 1;
    }
    return std::rename((path + ".part").c_str(), (path + ".status").c_str()) == 0 ? 0 : 1;
}
