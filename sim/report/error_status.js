// Every page's first script: an error in a later one is shown in the page's #status line, so a
// page that stops half drawn says why instead of looking complete.
window.onerror = function (message, source, line) {
  var s = document.getElementById('status');
  if (s) { s.dataset.state = 'error'; s.hidden = false; s.textContent = 'script error: ' + message + ' (line ' + line + ')'; }
};
