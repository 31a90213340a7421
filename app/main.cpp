// consulta-solmara: fetches weather messages from the SOLMARA service over
// long periods. Reads no command-line arguments of its own; exits with 0,
// or with 1 when libcurl cannot be set up (before any window opens).
#include <curl/curl.h>

#include <cstdio>

#include "ui/main.h"
#include "ui/sobre.h"
#include "ui/toolkit.h"

int main() {
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
        std::fputs("consulta-solmara: libcurl não pôde ser iniciada\n", stderr);
        return 1;
    }
    tk::Application application;
    TMainForm MainForm;
    TFormSobre FormSobre;
    MainForm.setFormSobre(FormSobre);
    application.run(MainForm);
    curl_global_cleanup();
    return 0;
}
