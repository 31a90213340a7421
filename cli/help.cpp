#include "cli/options.h"

// The --help text: every option with its values and defaults, the hosts'
// key file, the archive of answers, the exit statuses.

namespace solmara::cli {

std::string_view helpText() {
    return R"(Uso: consulta-solmara-cli --mensagens LISTA --localidades TEXTO
                            --inicio INÍCIO --fim FIM [opções]
     consulta-solmara-cli --entrada ARQUIVO --inicio INÍCIO --fim FIM
                            [--formato F [--tabela T]] [--cobertura]
                            [--lacunas ARQUIVO] [-o ARQUIVO]
     (as duas formas aceitam --grafico ARQUIVO, --grafico-climatologia
      ARQUIVO, --grafico-rosa ARQUIVO [--rosa-filtro F],
      --grafico-verificacao ARQUIVO, --verificacao-taf e
      --grafico-localidade CCCC)

Obtém mensagens meteorológicas da API da SOLMARA para um período de qualquer
duração, em janelas de até 24 horas, e escreve uma mensagem por linha.

Opções:
  --mensagens LISTA       tipos de mensagem separados por vírgula:
                          aviso_aerodromo, ciclone, cinzas, metar, taf,
                          airep, airmet, furacao, gamet, tempestade, tornado,
                          sigmet, pilot, synop, temp (os SPECI vêm com metar)
  --localidades TEXTO     localidades, FIR ou números sinóticos (ex.: SBGR,SBSP)
  --inicio AAAA-MM-DDTHH  início do período, em UTC (obrigatório); uma data
                          sozinha, AAAA-MM-DD, começa às 00; vale também
                          THH:00, THHZ e THH:00Z (minutos 00)
  --fim AAAA-MM-DDTHH     fim do período, em UTC (obrigatório), incluído; uma
                          data sozinha, AAAA-MM-DD, termina às 23
  --sem-data-hora         não exibir data/hora no início da mensagem
  --cabecalho             incluir o cabeçalho das mensagens
  --molvena               consultar pela MOLVENA em vez da internet
  --host [https://]HOST[:PORTA]
                          usar este host no lugar do configurado; com
                          https://, o pedido vai cifrado (TLS) e o
                          certificado do servidor e o seu nome são sempre
                          verificados; http:// ou nada: HTTP simples
  --cacert ARQUIVO        autoridades certificadoras (PEM) aceitas além das
                          do sistema, para um servidor com autoridade própria
                          (intranet); no lugar de cacert= do arquivo de chaves;
                          lido uma vez por consulta; um arquivo vazio ou sem
                          certificado legível é recusado antes de qualquer
                          requisição
  --tempo-limite SEGUNDOS espera máxima por dados (padrão: 90) em cada fase:
                          conexão, CONNECT do proxy, TLS, cabeçalho e corpo;
                          renovada a cada byte recebido
  --limite-janela MB      tamanho máximo da resposta de uma janela, em
                          megabytes (padrão: 512); uma resposta maior faz a
                          janela falhar e nada dela entra no resultado
  --tentativas N          tentativas por janela, de 1 a 10 (padrão: 3); uma
                          falha passageira (servidor inacessível, sem
                          resposta, resposta incompleta, HTTP 500, 502, 503
                          ou 504) é tentada de novo após 1 s, 2 s, 4 s...;
                          uma janela só conta quando sua resposta chega
                          inteira; numa saída que não volta atrás (pipe,
                          dispositivo), uma resposta de até 64 MB fica na
                          memória até chegar inteira; uma maior sai à medida
                          que chega, e se for cortada depois disso não é
                          tentada de novo: a janela falha (saída 1)
  --paralelo N            janelas pedidas ao mesmo tempo, de 1 a 4 (padrão:
                          1); use mais de 1 só onde os operadores do serviço
                          permitirem; o resultado sai na mesma ordem e com os
                          mesmos bytes; as janelas à frente da vez esperam
                          na memória, até 64 MB entre todas; a memória fica
                          abaixo de 160 MB com qualquer N (96 MB com N = 1)
  --sem-arquivo           não ler nem gravar o arquivo local de respostas
  --renovar               pedir de novo todas as janelas e substituir as
                          respostas guardadas no arquivo local
  -o ARQUIVO              gravar o resultado em ARQUIVO (padrão: saída padrão);
                          um arquivo comum só é substituído no fim, e só se
                          ao menos uma janela foi obtida; um dispositivo, FIFO
                          ou /dev/stdout recebe as mensagens à medida que chegam
  --separador lf|cr       lf: uma mensagem por linha (padrão), memória de um
                          pedaço de resposta;
                          cr: os bytes que "Salvar" grava na janela, quando a
                          resposta é UTF-8 válido sem NUL (a janela grava NUL
                          como "␀" e cada byte inválido como seu caractere
                          ISO-8859-1 em UTF-8; cr grava os bytes como vêm);
                          guarda na memória a primeira janela com mensagens
                          até a janela seguinte chegar (até o dobro de
                          --limite-janela)
  --formato texto|csv|jsonl|geojson
                          texto: as mensagens como chegam (padrão); csv: uma
                          linha por mensagem com as colunas decodificadas
                          (prefixo, tipo, localidade, emissao, validade_inicio,
                          validade_fim, mensagem e, para METAR e SPECI, vento,
                          visibilidade, tempo, nuvens, teto, temperatura,
                          ponto de orvalho, umidade, QNH, categoria de voo,
                          vento variável e setor, visibilidade mínima, CAVOK,
                          RVR, tempo recente, cortante do vento, quatro
                          camadas de nuvens, visibilidade vertical,
                          tendência, observações, AUTO, COR, NIL, condição
                          visual e nao_decodificado), com cabeçalho; jsonl:
                          um objeto JSON por mensagem, com as mesmas chaves;
                          sempre UTF-8 válido (um byte inválido vira U+FFFD);
                          geojson: os SIGMET e AIRMET como uma
                          FeatureCollection (RFC 7946), um Feature por aviso
                          com as colunas de avisos-area e a área WI como
                          Polygon (as outras formas de área: geometria null);
                          implica --tabela avisos-area; uma mensagem de mais
                          de 64 KB não é decodificada: só a coluna mensagem
                          vem preenchida (as outras vazias, ou null; nas
                          outras tabelas, nenhuma linha), e a memória não
                          cresce com ela, também com --cobertura e --entrada;
                          as colunas e suas unidades: man consulta-solmara-cli
                          condicao_visual: VMC com teto (BKN, OVC ou VV) de
                          1500 pés ou mais e visibilidade de 5000 m ou mais,
                          os mínimos do Brasil para voo VFR em aeródromo; IMC
                          se um dos dois for menor; CAVOK é VMC
  --tabela mensagens|taf-periodos|taf-horas|synop|avisos-area
                          o que --formato csv, jsonl ou geojson escreve:
                          mensagens: uma linha por mensagem (padrão);
                          taf-periodos: uma linha por grupo de cada TAF (BASE,
                          FM, BECMG, TEMPO, PROB30, PROB40, PROB30 TEMPO,
                          PROB40 TEMPO, INTER), com início e fim, os elementos
                          que o grupo dá e as categorias sob ele;
                          taf-horas: uma linha por hora da validade de cada
                          TAF, com antecedência, as condições predominantes,
                          a pior e a melhor categoria que as alternativas
                          permitem e as alternativas;
                          synop: uma linha por estação de cada SYNOP (AAXX),
                          as seções 1 e 3 em colunas (vento na unidade de iw,
                          visibilidade e base da nuvem pelo limite inferior
                          do código, pressões, precipitação, tempo, nuvens,
                          extremos, insolação), as seções 2, 4 e 5 como texto;
                          avisos-area: uma linha por SIGMET ou AIRMET (FIR,
                          sequência, validade, fenômeno, área, níveis,
                          movimento, intensidade, cancelamento); nessas
                          tabelas as outras mensagens ficam de fora
  --entrada ARQUIVO       ler as mensagens de um resultado salvo (pela janela
                          ou por -o) em vez de consultar o serviço; --inicio
                          e --fim situam os dias das mensagens no tempo, e só
                          as mensagens do período (pela data/hora do serviço
                          no início da linha ou, sem ela, pela emissão) são
                          escritas; no fim, mesmo com -q: "Entrada: N
                          mensagens, M fora do período, K linhas não
                          reconhecidas." (quando M ou K não é 0)
  --cobertura             no fim, uma linha por localidade (as de
                          --localidades, ou as do arquivo de --entrada com
                          METAR ou SPECI): quantas horas do período têm um
                          METAR, quantas das que faltam têm só SPECI, e a
                          maior lacuna (mesmo com -q)
  --lacunas ARQUIVO       gravar em ARQUIVO, em CSV (localidade,inicio,fim,
                          horas), cada lacuna: horas seguidas sem METAR,
                          de AAAA-MM-DDThh:00Z à última hora dela
  --grafico ARQUIVO       no fim, gravar em ARQUIVO (.png ou .svg, 1200 × 800)
                          a série de uma localidade: temperatura e ponto de
                          orvalho, QNH, vento e rajada de cada informe na sua
                          hora, a direção do vento em barbas, e a categoria
                          de voo de cada hora, com as horas sem METAR (e a
                          faixa do TAF, quando houver); as mensagens saem
                          como sempre
  --grafico-climatologia ARQUIVO
                          o mesmo para a climatologia: a parcela dos informes
                          abaixo de VFR por mês e hora UTC
  --grafico-rosa ARQUIVO  o mesmo para a rosa dos ventos: 16 setores, classes
                          de velocidade, calmarias no centro
  --rosa-filtro F         os informes da rosa: todos (padrão), abaixo-vfr,
                          ifr-ou-pior, imc ou rajadas; só com --grafico-rosa
  --verificacao-taf       no fim, na saída de erro (mesmo com -q), a
                          verificação dos TAF do resultado contra os METAR e
                          SPECI de cada hora, por aeródromo: acertos, horas
                          piores e melhores que o previsto, PC, HSS, POD, FAR
                          e CSI, por antecedência (0-6, ..., 30+ horas)
  --tabela verificacao-taf
                          com --formato csv ou jsonl: uma linha por TAF e
                          hora verificada (previsto, observado, resultado),
                          escrita quando todas as mensagens chegaram
  --grafico-verificacao ARQUIVO
                          o mesmo que --grafico para a verificação: o TAF de
                          cada hora sobre o pior informe da hora
  --grafico-localidade CCCC
                          a localidade dos gráficos, sem distinguir
                          maiúsculas (padrão: a primeira com
                          METAR ou SPECI no resultado); sem METAR nem SPECI,
                          o gráfico traz uma frase que o diz
  -q, --silencioso        só escrever falhas e erros na saída de erro
  --help                  mostrar esta ajuda
  --version               mostrar a versão
  --                      fim das opções

As linhas de status vão para a saída de erro; num terminal, uma só linha
mostra o andamento ("[k/N] Obtendo dados de ... · m mensagens até agora", e
"· sem resposta há N s" após 5 s sem dados), cabe na largura do terminal mesmo
quando ela muda e dá lugar às mensagens escritas no mesmo terminal; as falhas e
as novas tentativas ficam na tela. No fim, exceto com -q, uma linha resume a
consulta: "Janelas: k de N obtidas (r com nova tentativa); mensagens: m; saída:
ARQUIVO." (as mensagens gravadas na saída; "saída padrão" sem -o). As horas são
UTC, como as do serviço. Os proxies de http_proxy (https_proxy ou HTTPS_PROXY
para um host https://; na falta deles, all_proxy ou ALL_PROXY) e no_proxy são
usados, como no curl; sem eles, as requisições vão direto ao serviço.
Redirecionamentos não são seguidos: a falha diz para onde levam. Saída:
  0    todas as janelas foram obtidas
  1    alguma janela falhou (as outras foram gravadas)
  2    uso incorreto ou consulta recusada
  3    um erro que encerra a consulta (arquivo, disco cheio, saída fechada)
  4    nenhuma janela obtida (um arquivo -o existente fica como estava)
  130  cancelada (Ctrl-C, SIGTERM ou SIGHUP)

Arquivo local de respostas: cada resposta que chega inteira (até 64 MB; uma
maior não é guardada) fica em ~/.cache/consulta-solmara/respostas.sqlite3
(ou em $XDG_CACHE_HOME/consulta-solmara/). Uma janela cujo fim já passara 48
horas quando sua resposta foi obtida não é pedida de novo ("Usando a resposta
guardada em ..."); as outras são, e a resposta nova substitui a guardada.
Apagar o arquivo (com respostas.sqlite3-wal e respostas.sqlite3-shm) é sempre
seguro: as janelas são apenas pedidas de novo. Um ano (350 janelas) ocupa
cerca de 0,5 MB com respostas de uns 3 KB por janela (METAR e TAF de uma
localidade) e 8,3 MB com respostas de 96 KB por janela.

Os hosts vêm de ~/.config/consulta-solmara/consulta-solmara.conf:
  [hosts]
  internet=[https://]HOST[:PORTA]
  molvena=[https://]HOST[:PORTA]
  cacert=ARQUIVO

Exemplo:
  consulta-solmara-cli --mensagens metar,taf --localidades SBGR,SBSP \
      --inicio 2015-03-01 --fim 2015-03-03 -o metar.txt

Veja também: man consulta-solmara-cli
)";
}

}  // namespace solmara::cli
