#pragma once
// Turning the user's selections into the query URL of a run.

#include <array>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "net/endpoint.h"
#include "query/errors.h"
#include "query/settings.h"

namespace solmara {

// Message-type codes, entry i being the code of item i of its group, top to
// bottom. The groups are walked in this order: aerodrome, FIR, synoptic.
inline constexpr std::array<std::string_view, 5> codigosLocalidade = {"aviso_aerodromo", "ciclone",
                                                                      "cinzas", "metar", "taf"};
inline constexpr std::array<std::string_view, 7> codigosFIR = {
    "airep", "airmet", "furacao", "gamet", "tempestade", "tornado", "sigmet"};
inline constexpr std::array<std::string_view, 3> codigosSinotico = {"pilot", "synop", "temp"};

inline constexpr std::string_view kQueryPath = "/api/consulta_automatica/index.php";

inline constexpr std::string_view kNoTypeSelected =
    "Não foi selecionado um tipo de mensagem para se realizar a consulta.";
inline constexpr std::string_view kNoLocality =
    "Não foi informado ao menos uma localidade para se realizar a consulta.";
inline constexpr std::string_view kViaInternet = "Realizando consulta pela INTERNET!";
inline constexpr std::string_view kViaMolvena = "Realizando consulta pela MOLVENA!";

// What the user chose, independent of any widget.
struct Selections {
    // Checked state of each item, by position, of the three groups. A vector
    // shorter than its table leaves the missing items unchecked.
    std::vector<bool> localidade;
    std::vector<bool> fir;
    std::vector<bool> sinotico;
    std::string localidades;  // the localities box's bytes, untouched
    bool dataHora = true;     // "Exibir Data/Hora no início da mensagem"
    bool cabecalho = false;   // "Incluir o cabeçalho das mensagens"
    bool molvena = false;     // "Solicitação Molvena"
};

struct Query {
    std::string url;         // base URL and parameters, without the period
    std::string statusLine;  // which network the run goes through
    Endpoint endpoint;       // where the url points, its scheme among it
};

// The checked codes joined with ",", groups in walk order, items in order.
std::string codeList(const Selections& s);

// Percent-encodes the localities text for the request target: every byte
// other than A-Z a-z 0-9 - . _ ~ and "," becomes %XX (upper-case hex), so
// blanks and line breaks can neither break the request line nor add headers.
std::string encodeLocalities(std::string_view text);

// The endpoint's base URL: "http://" or "https://", the authority as the
// host setting writes it (a setting without a prefix is http), and the path.
// `host` is a setting isValidHost accepts; one it refuses is taken as an
// authority of an http URL, as it stands.
std::string baseUrl(std::string_view host);

// The query URL, or the first refusal: no type checked comes before a
// localities text shorter than 4 bytes (raw bytes, blanks and line breaks
// counted), which comes before a chosen endpoint with no host configured
// (noHostMessage, naming hosts.source). Parameters follow the base URL in
// this order: msg, local, data_hora=nao (only when dataHora is off),
// cabecalho=sim (only when on).
std::variant<Query, Refusal> compose(const Selections& s, const Settings& hosts);

}  // namespace solmara
