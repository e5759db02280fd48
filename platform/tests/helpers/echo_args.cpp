// Writes each argument it receives to the file named by its first argument, one argument a
// line as hex bytes, then exits with the code given by ECHO_EXIT (default 0).
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv)
{
    if (argc < 2)
        return 100;
    FILE* out = std::fopen(argv[1], "w");
    if (!out)
        return 101;
    for (int i = 2; i < argc; ++i) {
        for (const unsigned char* p = reinterpret_cast<const unsigned char*>(argv[i]); *p; ++p)
            std::fprintf(out, "%02x", *p);
        std::fputc('\n', out);
    }
    std::fclose(out);
    const char* code = std::getenv("ECHO_EXIT");
    return code ? std::atoi(code) : 0;
}
