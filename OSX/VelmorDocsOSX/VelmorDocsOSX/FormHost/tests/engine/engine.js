// A small stand-in for a forms engine: it has the members the app's script
// calls use, records every call with its arguments in window.calls, and
// posts messages to the app through the web channel (postToApp), keeping
// each reply under its sequence number in window.replies.
(function () {
  'use strict';
  var calls = [];
  window.calls = calls;
  function record(name, args) {
    calls.push({ name: name, args: Array.prototype.slice.call(args) });
  }
  function recorder(name, answer) {
    return function () {
      record(name, arguments);
      return typeof answer === 'function' ? answer.apply(this, arguments) : answer;
    };
  }

  window.VelmorForms = {
    deferreds: { resolve: recorder('resolve'), reject: recorder('reject') },
    log: { debug: recorder('debug'), warning: recorder('warning'), logScriptResult: recorder('logScriptResult') },
    ButtonGroup: { Workflow: 'workflow', Detail: 'detail' }
  };

  window.$ = function (target) {
    return { scrollTop: function (value) { record('scrollTop', [target === document, value]); return 'scrolled'; } };
  };

  var engine = {
    readonly: true,
    dataHasBeenModified: true,
    failSerialize: false,
    // What the metadata member answers; a test may set the form's state.
    metadataValue: { readOnly: 'false', parent: 'p-1' },
    data: '<form><field>1</field></form>',
    messages: { notSyncedMessage: 'Not sent yet' },
    buttonManager: {
      getButtonGroupStates: recorder('getButtonGroupStates', function (group) {
        return { states: [{ id: group + '-submit', visible: true }] };
      })
    },
    getPageState: recorder('getPageState', { onlyForwardNavigation: true, pageDTOs: [{ id: 'p1', title: 'One' }] }),
    validate: recorder('validate', true),
    serializeToString: recorder('serializeToString', function () {
      if (engine.failSerialize) { throw new Error('cannot serialise'); }
      return engine.data;
    }),
    getFileDataUrl: recorder('getFileDataUrl', 'data:text/plain,x'),
    resetDataHasBeenModified: recorder('resetDataHasBeenModified', function () { engine.dataHasBeenModified = false; }),
    maybeHandleBackPress: recorder('maybeHandleBackPress', { masterDetailWasClosed: true }),
    startup: recorder('startup', true),
    assignFormToUser: recorder('assignFormToUser'),
    swapToPage: recorder('swapToPage'),
    appInitComplete: recorder('appInitComplete'),
    schema: { getMessages: recorder('getMessages', function () { return engine.messages; }) },
    // Any event name: the app's events arrive at dispatchFromApp.
    eventBus: new Proxy({}, {
      get: function (target, name) {
        return { dispatchFromApp: function (text) { record('dispatchFromApp', [name, text]); } };
      }
    })
  };
  Object.defineProperty(engine, 'metadata', {
    get: function () { record('metadata', []); return engine.metadataValue; }
  });
  window.formEngine = engine;

  // The raw texts the app sets as style properties.
  var style = document.documentElement.style;
  var setProperty = style.setProperty.bind(style);
  style.setProperty = function (name, value, priority) {
    record('setProperty', arguments);
    return setProperty(name, value, priority);
  };

  var host = null;
  var sequence = 0;
  window.replies = {};
  window.channelReady = false;
  new QWebChannel(qt.webChannelTransport, function (channel) {
    host = channel.objects.formHost;
    host.replied.connect(function (number, hasReply, reply) { window.replies[number] = hasReply ? reply : null; });
    window.channelReady = true;
  });
  // Posts the message text (an object is written as JSON); its number.
  window.postToApp = function (message) {
    sequence += 1;
    host.postMessage(sequence, typeof message === 'string' ? message : JSON.stringify(message));
    return sequence;
  };

  // What a page script gets back when it asks for a URL: 'loaded', or
  // 'refused' with nothing read.
  window.outcomes = {};
  window.tryFetch = function (key, url) {
    window.outcomes[key] = 'pending';
    var request = new XMLHttpRequest();
    request.onload = function () {
      window.outcomes[key] = request.status === 200 || request.status === 0 ? 'loaded:' + request.responseText : 'refused';
    };
    request.onerror = function () { window.outcomes[key] = 'refused'; };
    try {
      request.open('GET', url);
      request.send();
    } catch (e) {
      window.outcomes[key] = 'refused';
    }
  };
})();
