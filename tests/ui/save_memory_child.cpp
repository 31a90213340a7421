// A results box filled with messages and then saved or not, run as a child
// by the test of Save's memory, which reads its peak from wait4:
//   ui_save_memory_child fill|save MIB FILE
// fills the box with MIB MiB of METAR lines separated by CR, in 1 MiB pieces
// as a run merges its windows, and with "save" writes it to FILE as
// "Arquivo › Salvar" does. Nothing of the box is laid out: it is never shown.
#include <cstdlib>
#include <iostream>
#include <string>

#include "query/errors.h"
#include "ui/toolkit.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "usage: ui_save_memory_child fill|save MIB FILE\n";
        return 2;
    }
    const std::string mode = argv[1];
    const long mib = std::atol(argv[2]);
    tk::Application application;
    tk::Memo box(tk::Memo::ScrollBars::Both);

    const std::string line = "201503010000 - METAR SBGR 010000Z 18012KT CAVOK 22/17 Q1017=\r";
    std::string piece;
    while (piece.size() + line.size() <= 1024 * 1024) piece += line;
    for (long i = 0; i < mib; ++i) box.replaceEnds(0, 0, piece);

    if (mode == "save") {
        try {
            box.saveToFile(argv[3]);
        } catch (const solmara::RunError& e) {
            std::cerr << e.what() << '\n';
            return 1;
        }
    }
    std::cout << piece.size() * static_cast<std::size_t>(mib) << '\n';
    return 0;
}
