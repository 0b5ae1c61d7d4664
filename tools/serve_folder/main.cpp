// serve_folder: serves a folder's files over HTTP on a loopback address, with byte ranges,
// until it is stopped; for trying whichmodel on URLs without a hub. /PATH is FOLDER/PATH, and
// so is the hub's /OWNER/REPO/resolve/REVISION/PATH, so HF_ENDPOINT can point at it.
#include <signal.h>
#include <unistd.h>

#include <iostream>

#include "http_server.h"

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::cerr << "usage: serve_folder FOLDER [127.0.0.1]\n";
        return 2;
    }
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);  // the server's threads leave them to main
    fixture::HttpServer server(argc == 3 ? argv[2] : "127.0.0.1");
    server.serveFolder(argv[1]);
    std::cout << server.url() << std::endl;
    int signal = 0;
    sigwait(&stop, &signal);
    return 0;
}
