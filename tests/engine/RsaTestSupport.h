// SPDX-License-Identifier: Apache-2.0
#pragma once
// Shared helpers of the RSA tests: key pairs, a fixed key for data written by
// an earlier build, openssl, and a fixture whose pairs live for the suite.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "EngineTestSupport.h"
#include "engine/rsa/Rsa.h"

namespace enginetest {

using engine::EngineAsymKey;
using engine::ErrorKind;
using engine::detail::EngineContext;
using engine::detail::ProgressHub;

constexpr auto kOaep = engine::EncryptionSchema::Oaep;
constexpr auto kPkcs1 = engine::EncryptionSchema::Pkcs1;

struct Pair {
    std::shared_ptr<EngineAsymKey> privateKey;
    std::shared_ptr<EngineAsymKey> publicKey;
};

inline Pair newPair(const EngineContext& context, int32_t bits, engine::EncryptionSchema schema = kOaep,
                    const std::string& seed = "") {
    Pair pair;
    pair.privateKey =
        engine::detail::NewRsaKeyPair(context, engine::KeyKind::KeyPair, bits, seed, schema, pair.publicKey);
    return pair;
}

// Bytes with a pattern that compresses, unlike pseudoRandom's.
inline std::string patterned(size_t size) {
    std::string data(size, '\0');
    for (size_t i = 0; i < size; ++i) data[i] = static_cast<char>((i * 167 + i / 1009) & 0xff);
    return data;
}

// Runs an openssl command line; its output, or nullopt when it fails.
inline std::optional<std::string> openssl(const std::string& arguments) {
    return run("openssl " + arguments + " 2>/dev/null");
}

// A 512-bit key kept from the day the formats were fixed; the containers and
// signatures made with it then must still read the same.
inline constexpr char kVectorKey[] = R"(-----BEGIN PRIVATE KEY-----
MIIBUgIBADANBgkqhkiG9w0BAQEFAASCATwwggE4AgEAAkEAysjqs/KP65AJoVM+
STWwn+91wT5L6//Egr1TMYAE+LVg/wtXYcAifCReO5dbzQVsNoe6mf0jrA+v/B9+
zV6J7QIDAQABAj9VgzXTILC+sPMwIDvSXa7MTpc2rBopdqYtZHqNtqi/IHG0lMMi
emPwn86M6ITAtNLKwkpqm7izd14daws1zZECIQDe+i/Uo+/szWgAK6nbAa4H/1gf
bbRBUzL9gBcXcq7G6QIhAOjRKpjdlIrsP7dvyAtaYjSTlPKbAiuqOqJyaJtT75Bl
AiBcIZX3z5EIEEtDnsb9FfGZnlkEC2kqgL0V34IrDxjGWQIgK8M9jZSBGogEBhgl
8zRfJ2Dia6QFiW2rLePxk9j4PB0CIDewJY5C/LoSV7M72tQtIoAS7GwpjaUGP6QT
NcWkHDcm
-----END PRIVATE KEY-----
)";

// Generating pairs is slow, so a suite makes its pairs once, reporting to one
// hub; each test gets a fresh folder and leaves no progress handler behind.
class RsaSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_hub = std::make_shared<ProgressHub>();
        s_context = EngineContext{s_hub, {}};
    }
    static void TearDownTestSuite() { s_hub.reset(); }
    void TearDown() override { s_hub->setHandler(nullptr); }

    static Pair makePair(int32_t bits, engine::EncryptionSchema schema = kOaep) {
        return newPair(s_context, bits, schema);
    }
    std::shared_ptr<EngineAsymKey> loadVectorKey() const {
        return engine::detail::LoadRsaKey(s_context, writeFile("vector.pem", kVectorKey),
                                          engine::KeyKind::PrivateKey, kOaep);
    }

    std::string path(const std::string& name) const { return m_dir.file(name); }
    std::string writeFile(const std::string& name, const std::string& contents) const {
        writeAll(path(name), contents);
        return path(name);
    }
    size_t entries() const { return m_dir.names().size(); }

    inline static std::shared_ptr<ProgressHub> s_hub;
    inline static EngineContext s_context;
    ScratchDir m_dir;
};

}  // namespace enginetest
