#pragma once
// The three answers of the worked example (two windows of METARs, the
// second with CR LF ends, then an empty answer) and what a run over
// 2015-03-01 00 to 2015-03-03 23 makes of them.

#include <string>

namespace testing_support {

inline const std::string kExampleBodies[] = {
    "METAR SBGR 011200Z 33005KT CAVOK 27/18 Q1015=\nMETAR SBGL 011200Z 18008KT CAVOK\n      "
    "30/21 Q1013=\n",
    "METAR SBGR 011300Z 34006KT CAVOK 28/18 Q1014=\r\n", ""};

// The results box's text, which the window's Save and `--separador cr` write.
inline const std::string kExampleResults =
    "METAR SBGR 011200Z 33005KT CAVOK 27/18 Q1015=\rMETAR SBGL 011200Z 18008KT CAVOK  30/21 "
    "Q1013=\rMETAR SBGR 011300Z 34006KT CAVOK 28/18 Q1014=\r";

// The status log of that run, one line each.
inline const std::string kExampleStatus =
    "Realizando consulta pela INTERNET!\n"
    "Obtendo dados de 2015030100 até 2015030200\nAguarde...\n"
    "Adicionando 2 linhas ao resultado.\n"
    "Obtendo dados de 2015030201 até 2015030301\nAguarde...\n"
    "Adicionando 1 linhas ao resultado.\n"
    "Obtendo dados de 2015030302 até 2015030323\nAguarde...\n"
    "Adicionando 0 linhas ao resultado.\n"
    "Processo concluído!\n";

}  // namespace testing_support
