// The engine's one asynchronous import: the run loop waits here after a frame that has caught up
// with the time granted. Module.cabWake (set here) lets it go on; it runs synchronously until the
// next wait, so the page sees every granted frame done when the call returns.
mergeInto(LibraryManager.library, {
  cab_wait__sig: 'v',
  cab_wait: function () {
    return Asyncify.handleSleep(function (wakeUp) {
      Module.cabWake = wakeUp;
    });
  },
});
