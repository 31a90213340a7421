// consulta-solmara: fetches weather messages from the SOLMARA service over
// long periods. Reads no command-line arguments of its own; exits with 0.
#include <curl/curl.h>

#include "ui/main.h"
#include "ui/sobre.h"
#include "ui/toolkit.h"

int main() {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    tk::Application application;
    TMainForm MainForm;
    TFormSobre FormSobre;
    MainForm.setFormSobre(FormSobre);
    application.run(MainForm);
    curl_global_cleanup();
    return 0;
}
