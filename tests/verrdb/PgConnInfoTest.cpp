/*
 * Pins how connection strings are parsed, described and checked for passwords. ParseConnInfo turns
 * text into a list of options, and DescribeConnection makes a short label of them. HoldsPassword
 * takes the raw text, so it can be asked without parsing, which throws EConnInfoError for a
 * password or unreadable text.
 */
#include <gtest/gtest.h>

#include "PgConnInfo.h"

using namespace PgConnInfo;

TEST(PgConnInfoTest, ConnectionStringsAreReadAsLibpqReadsThem) {
  struct TCase {
    const char* Text;
    const char* Described;
  } cases[] = {
      {"host=db.example.com port=5433 dbname=shop user=clerk", "clerk@db.example.com:5433/shop"},
      {"postgresql://clerk@db.example.com:5433/shop?sslmode=require", "clerk@db.example.com:5433/shop"},
      {"service=accounts", "service accounts"},
      {"dbname='my shop'", "localhost/my shop"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Text);
    // A missing host shows as localhost, but a missing user or port is left out: dbname='my shop'
    // gives "localhost/my shop".
    EXPECT_EQ(DescribeConnection(ParseConnInfo(c.Text)), c.Described);
    EXPECT_FALSE(HoldsPassword(c.Text));
  }
  auto options = ParseConnInfo("postgresql:///shop?sslmode=require");
  auto ssl = std::find_if(options.begin(), options.end(), [](const TConnOption& o) { return o.Keyword == "sslmode"; });
  // Ends the test when sslmode is absent, since the next lines dereference ssl.
  ASSERT_NE(ssl, options.end());
  EXPECT_EQ(ssl->Value, "require");
  EXPECT_EQ(ssl->EnvVar, "PGSSLMODE");
}

TEST(PgConnInfoTest, APasswordIsRefusedWhereverItIsWritten) {
  for (const char* text : {"host=db password=secret", "password= dbname=x", "postgresql://clerk:secret@db/shop",
                           "postgresql://db/shop?password=secret"}) {
    SCOPED_TRACE(text);
    EXPECT_TRUE(HoldsPassword(text));
    try {
      ParseConnInfo(text);
      ADD_FAILURE() << "no error";
    } catch (const EConnInfoError& e) {
      EXPECT_NE(e.Message().find("PGPASSWORD"), std::string::npos) << e.Message();
      EXPECT_NE(e.Message().find(".pgpass"), std::string::npos) << e.Message();
      // The message must not repeat the password it refuses.
      EXPECT_EQ(e.Message().find("secret"), std::string::npos) << e.Message();
    }
  }
}

TEST(PgConnInfoTest, TextLibpqCannotReadSaysWhy) {
  try {
    ParseConnInfo("host=db nonsense");
    ADD_FAILURE() << "no error";
  } catch (const EConnInfoError& e) {
    EXPECT_NE(e.Message().find("Cannot read the connection string"), std::string::npos) << e.Message();
    EXPECT_NE(e.Message().find("nonsense"), std::string::npos) << e.Message();
  }
  // Unreadable text gives false here, not the exception that ParseConnInfo throws for it.
  EXPECT_FALSE(HoldsPassword("host=db nonsense"));
}
