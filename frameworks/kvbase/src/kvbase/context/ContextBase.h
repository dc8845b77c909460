#pragma once

#include "kvbase/context/Value.h"

#include <boost/any.hpp>

#include <memory>
#include <utility>

// The hooks are called with objects of the layers above this library; they
// are only named here, never used.
namespace DSP {
class DSPSetBase;
}
namespace Util {
class ConfigFile;
}
class Object;
class Plugin;

namespace Context {

// The product's hook object at plug-in level. The plug-in core creates one
// per plug-in instance through the product's factory, attaches its Plugin
// pointer as the extension, and calls the hooks at fixed moments: preparing
// processing, setting up the editor, saving and restoring "Context State",
// idling. The base answers every call with nothing: its state is an empty
// dictionary and a restored state is ignored. A product that keeps
// plug-in-wide data outside the DSP elements derives from it.
//
// Not thread-safe: the plug-in core makes its calls one at a time. The owner
// reference keeps the plug-in core's object alive, so the plug-in core
// deletes the context explicitly during shutdown instead of relying on
// reference counts.
class ContextBase {
public:
    explicit ContextBase(std::shared_ptr<void> owner)
        : m_owner(std::move(owner)) {}
    ContextBase(const ContextBase&) = delete;
    ContextBase& operator=(const ContextBase&) = delete;

    // Releases the extension's value first, then the owner reference.
    virtual ~ContextBase();

    // The pointers observe; the plug-in core keeps ownership.
    virtual void onPrepare(DSP::DSPSetBase* dspSet, Util::ConfigFile* settings) {}
    virtual void onEditorSetup(Object* object) {}
    virtual void onAttach(Plugin* plugin) {}
    virtual Dictionary getState() { return Dictionary(); }
    virtual Dictionary getAlternateState() { return Dictionary(); }
    virtual void setState(Dictionary state) {}
    // Called in place of setState when the restored state marks itself as a
    // default state.
    virtual void setDefaultState(Dictionary state) { setState(std::move(state)); }
    virtual void idle() {}
    // The editor's canvas was made (once per instance, at the first opening).
    virtual void editorCreated() {}
    // Nothing calls these two yet; they keep their places after idle().
    virtual void beforeSetup() {}
    virtual void afterSetup() {}

    // Any earlier value is released.
    void setExtension(boost::any extension) { m_extension = std::move(extension); }
    const boost::any& extension() const { return m_extension; }

protected:
    const std::shared_ptr<void>& owner() const { return m_owner; }

private:
    std::shared_ptr<void> m_owner;
    boost::any m_extension;
};

} // namespace Context
