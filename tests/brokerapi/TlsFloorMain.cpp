#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

// The machine's OpenSSL configuration may forbid old TLS versions by itself, which
// would hide a transport that sets no floor of its own. Before anything starts
// OpenSSL, this program puts in its place one as permissive as a machine may have:
// TLS 1.0 and up, every cipher, security level 0.
int main(int argc, char** argv)
{
    const std::filesystem::path conf
        = std::filesystem::temp_directory_path() / ("robo-permissive-openssl-" + std::to_string(::getpid()) + ".cnf");
    std::ofstream(conf) << "openssl_conf = openssl_init\n"
                           "[openssl_init]\n"
                           "ssl_conf = ssl_sect\n"
                           "[ssl_sect]\n"
                           "system_default = system_default_sect\n"
                           "[system_default_sect]\n"
                           "MinProtocol = TLSv1\n"
                           "CipherString = DEFAULT@SECLEVEL=0\n";
    setenv("OPENSSL_CONF", conf.c_str(), 1);
    ::testing::InitGoogleTest(&argc, argv);
    const int status = RUN_ALL_TESTS();
    std::error_code ignored;
    std::filesystem::remove(conf, ignored);
    return status;
}
