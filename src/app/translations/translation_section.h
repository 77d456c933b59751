#pragma once

#include "translations/translation_lookup.h"

#include <memory>

namespace wendaro {

// The texts of one topic of a tree. A section answers its texts through the tree that made
// it, so that a language tree's section falls back to English text by text; it does not own
// the tree.
class TranslationSection {
public:
    explicit TranslationSection(const TranslationLookup& root)
        : m_root(root)
    {
    }
    TranslationSection(const TranslationSection&) = delete;
    TranslationSection& operator=(const TranslationSection&) = delete;

    const TranslationLookup& root() const { return m_root; }

protected:
    // A nested group, made on its first read and kept for the life of the section.
    template <class Group> const Group& slot(std::unique_ptr<Group>& group) const
    {
        if (!group) {
            group = std::make_unique<Group>(m_root);
        }
        return *group;
    }

private:
    const TranslationLookup& m_root;
};

// A finer division inside a section or inside another group, at most two levels deep.
class TranslationGroup : public TranslationSection {
public:
    using TranslationSection::TranslationSection;
};

} // namespace wendaro
