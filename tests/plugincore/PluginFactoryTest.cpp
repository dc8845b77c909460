/*
 * Checks that PluginFactory::forId() makes one factory per format id and returns that same object
 * from then on, also through a key or from several threads at once. Factories outlive the test
 * that asked for them, so each test uses format ids of its own. The last test checks how long a
 * context keeps its owner alive.
 */
#include "FakeProduct.h"

#include "kvbase/context/ContextBase.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

namespace {

TEST(PluginFactoryCache, KeepsOneFactoryPerFormatId) {
    PluginFactory& first = PluginFactory::forId(101);
    EXPECT_EQ(&PluginFactory::forId(101), &first);
    EXPECT_EQ(&PluginFactory::forId(101).definition(), &first.definition());
    PluginFactory& other = PluginFactory::forId(102);
    EXPECT_NE(&other, &first);
    EXPECT_EQ(static_cast<const FakeDefinition&>(other.definition()).format, 102u);
}

TEST(PluginFactoryCache, FindsTheFactoryByTheKeysFormat) {
    PluginKey key{};
    key.format = 103;
    EXPECT_EQ(&PluginFactory::factoryFor(key), &PluginFactory::forId(103));
    EXPECT_EQ(&PluginFactory::definitionFor(key), &PluginFactory::forId(103).definition());
    // The id is taken as unsigned.
    key.format = -1;
    EXPECT_EQ(&PluginFactory::factoryFor(key), &PluginFactory::forId(0xFFFFFFFFu));
}

TEST(PluginFactoryCache, MakesOneFactoryWhenManyThreadsAskAtOnce) {
    // Other tests in the same process may have made factories already, so only the difference
    // counts. Id 104 must not be requested anywhere earlier, or no factory would be made here.
    const int madeBefore = FakeFactory::made;
    std::vector<std::thread> threads;
    // Sized before the threads start, so each one writes its own slot without a lock; the slots
    // are read only after the joins.
    std::vector<PluginFactory*> seen(8);
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&, i] { seen[i] = &PluginFactory::forId(104); });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(FakeFactory::made, madeBefore + 1);
    EXPECT_EQ(std::set<PluginFactory*>(seen.begin(), seen.end()).size(), 1u);
}

TEST(PluginFactoryCache, RefusesAFormatTheProductMakesNoFactoryFor) {
    EXPECT_THROW(PluginFactory::forId(static_cast<std::uint32_t>(kFormatWithoutFactory)), std::logic_error);
}

TEST(PluginFactory, MakesAPlainContextOverTheOwner) {
    auto owner = std::make_shared<int>(5);
    std::weak_ptr<int> watch = owner;
    auto context = PluginFactory::forId(105).createContext(owner);
    ASSERT_NE(context, nullptr);
    // From here on the context alone keeps the owner alive, so the owner must go exactly when the
    // context does.
    owner.reset();
    EXPECT_FALSE(watch.expired());
    EXPECT_TRUE(context->getState().empty());
    context.reset();
    EXPECT_TRUE(watch.expired());
}

} // namespace
